#pragma once
// How long the service waits on its database: a statement (each exchange with the database), and a free
// connection of the pool (opening one included).
#include <chrono>

namespace cloud {

struct DatabaseTimeouts {
  std::chrono::milliseconds statement{5000};
  std::chrono::milliseconds poolWait{2000};
};

}  // namespace cloud
