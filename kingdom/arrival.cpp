#include "kingdom/arrival.h"
namespace vd {
void arrive(Visit& v) { v.st.saving_off = false; }
void create_noble(Visit&) {}
}
