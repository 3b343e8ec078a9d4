// Interim treasury: the counting house is shut, nothing is collected or kept.
#include "camelot/treasury.h"

#include "door/output.h"

namespace vd {

void set_tax_rate(Visit& v) { put_text(v, "The royal exchequer is closed today.\n"); }
void visit_vault(Visit& v) { put_text(v, "The royal vault is closed today.\n"); }
void taxman(Visit& v) { put_text(v, "The Taxman is not at the gate today.\n"); }

} // namespace vd
