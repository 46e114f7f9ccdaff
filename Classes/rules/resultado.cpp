#include "rules/resultado.h"

// Everything of a result is inline; this unit only checks that the header stands on its own.
