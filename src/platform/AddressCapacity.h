// The one size every stored or passed web address is given: fields, file
// records, history lines and messages hold addresses of up to this many
// bytes with their terminating NUL. Long tracking and content-delivery
// addresses are common, and a cut address is a broken link that still
// looks valid. Texts a person reads keep their own, smaller widths.
#pragma once

#include <cstddef>

constexpr size_t kAddressCapacity = 2048;
