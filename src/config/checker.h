#pragma once

namespace config {

// What the session guards need to know of a session; the host context
// answers it.
class configChecker {
 public:
  virtual ~configChecker() = default;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasOrganization() = 0;
  virtual bool HasSpace() = 0;
  virtual bool IsLoggedIn() = 0;
};

}  // namespace config
