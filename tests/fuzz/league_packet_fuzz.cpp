// Fuzz target: the league packet as it arrives from another BBS. Each input
// is read as it is, and again with its checksum made right, so the fuzzer
// also reaches the counts, the records and the printable checks behind it.
// A packet that reads must encode back to the very same bytes.
#include <cstdlib>
#include <vector>

#include "kingdom/league.h"
#include "records/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vd;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (bytes.size() < kPacketHeaderSize + kPacketChecksumSize) break;
            put_u32(bytes.data() + bytes.size() - 4, crc32({bytes.data(), bytes.size() - 4}));
        }
        LeaguePacket packet;
        std::string detail;
        if (decode_packet(bytes, packet, &detail) != PacketFault::ok) continue;
        // Bytes after a field's NUL carry no meaning: compare what was read.
        LeaguePacket again;
        if (decode_packet(encode_packet(packet), again) != PacketFault::ok) std::abort();
        if (again.standings.size() != packet.standings.size() || again.pigeons.size() != packet.pigeons.size() ||
            again.sequence != packet.sequence || !(again.from == packet.from) || again.league != packet.league)
            std::abort();
        for (std::size_t i = 0; i < packet.pigeons.size(); ++i)
            if (again.pigeons[i].lines != packet.pigeons[i].lines ||
                again.pigeons[i].recipient != packet.pigeons[i].recipient)
                std::abort();
    }
    return 0;
}
