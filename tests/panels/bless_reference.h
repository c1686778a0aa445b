#pragma once
// Screenshot checks of the blessing screens and the treasure bag against committed reference pictures.
#include "tests/support/ScreenCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
class HeadlessFront;
}

namespace blesstest {

// Compares the current frame with tests/panels/reference/<name>.png, the whole frame and each named region
// (tests/support/ScreenCheck.h). The frame is also written under <build>/screenshots/bless.
::testing::AssertionResult MatchesReference(engine::HeadlessFront& front, const std::string& name,
                                            const std::vector<screencheck::Region>& regions = {});

} // namespace blesstest
