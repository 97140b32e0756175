#pragma once
// Logging facade. Records carry a level, a source and a message. The
// application installs no sink, so by default every record is discarded;
// a sink can be installed (tests do) to observe them.
#include <functional>
#include <string>
#include <string_view>

namespace lindevaart::log {

enum class Level { Error, Warn, Info, Debug, Trace };

struct Record {
  Level level;
  std::string_view source;
  std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void set_sink(Sink sink);

void write(Level level, std::string_view source, std::string_view message) noexcept;

inline constexpr std::string_view AppSource = "app_lib";

inline void error(std::string_view source, std::string_view message) noexcept {
  write(Level::Error, source, message);
}
inline void debug(std::string_view source, std::string_view message) noexcept {
  write(Level::Debug, source, message);
}

}  // namespace lindevaart::log
