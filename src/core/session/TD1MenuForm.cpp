// The menu form of the session.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"

void TD1::CreateMenuForm() {}
