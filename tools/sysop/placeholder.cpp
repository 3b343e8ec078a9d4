// Keeps the sysop library non-empty while its commands are being written.
namespace vd::sysop { int library_anchor = 0; }
