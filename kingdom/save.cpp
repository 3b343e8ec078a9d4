#include "kingdom/save.h"
namespace vd {
void save_kingdom(Visit&) {}
}
