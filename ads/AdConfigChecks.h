#pragma once
// Checks of the forms of the ad offers' rows (registered with the table checker by RegisterAdEffect).
#include "config/TableChecker.h"

// Appends a violation for every AdConfig field whose form the offers cannot use: a negative chance or
// number of seconds, a quiet range that is neither empty nor "min,max", a blessing multiplier that is not
// a whole number of at least 1, a cat gift that is not "min,max", an effect of less than one second.
void CheckAdConfigForms(TableViolations& out);
