#pragma once
// Screenshot checks of the blessing screens and the treasure bag against committed reference pictures.
#include <gtest/gtest.h>

#include <string>

namespace engine {
class HeadlessFront;
}

namespace blesstest {

// Compares the current frame with tests/panels/reference/<name>.png (BLESSING_UPDATE_REFERENCE=1 rewrites the
// reference). The frame is also written under screenshots/bless for a person to look at, and, when it
// differs, next to the test's temporary files.
::testing::AssertionResult MatchesReference(engine::HeadlessFront& front, const std::string& name);

} // namespace blesstest
