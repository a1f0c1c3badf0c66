// The local time zone for the life of one test; the zone before comes back at the end.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace testing_support {

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* was = getenv("TZ");
    hadOne_ = was != nullptr;
    if (hadOne_) previous_ = was;
    Set(zone);
  }
  ~TimeZone() {
    if (hadOne_) {
      setenv("TZ", previous_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

  void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::string previous_;
  bool hadOne_ = false;
};

}  // namespace testing_support
