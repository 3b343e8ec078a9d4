// Interim beggar: he shows himself and asks for nothing yet.
#include "camelot/beggar.h"

#include "door/output.h"

namespace vd {

void beggar(Visit& v) {
    v.st.beggar_rest = true;
    put_text(v, "A beggar limps past without a word today.\n");
}

} // namespace vd
