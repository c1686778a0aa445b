/*
 * Binds the shared picture check to this suite's reference directory and group name.
 */
#include "bless_reference.h"

namespace blesstest {

::testing::AssertionResult MatchesReference(engine::HeadlessFront& front, const std::string& name,
                                            const std::vector<screencheck::Region>& regions) {
  // The result is returned unasserted, so a test can also expect a mismatch and read its message.
  return screencheck::MatchesReference(front, std::string(BLESSING_SOURCE_DIR) + "/tests/panels/reference", "bless",
                                       name, regions);
}

} // namespace blesstest
