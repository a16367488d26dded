#include <Crossway/ICrossway.h>

// Nothing to do: every piece of Crossway's state is static.
void ICrossway::InitAll() {}
void ICrossway::UnInitAll() {}
