#pragma once
// A request body as exactly one JSON value: nothing but whitespace after it, no byte-order mark, no NUL
// byte and no member name twice in one object (two readers could each take another of the two).
#include <nlohmann/json.hpp>
#include <string_view>

namespace cloud {

// The value, or a discarded one (is_discarded()) when the body is not strictly one JSON value.
nlohmann::json ParseJsonBody(std::string_view body);

}  // namespace cloud
