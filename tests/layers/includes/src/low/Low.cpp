/*
 * Defines Low, declared in low/Low.h, which always returns 1.
 */
#include "low/Low.h"
int Low()
{
    return 1;
}
