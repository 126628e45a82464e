/*
 * Calls Low through its header and returns its result, which is 1.
 */
#include "low/Low.h"
int High()
{
    return Low();
}
