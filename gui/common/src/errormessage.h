#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace base {

// The one exception type of the system: "file(line): message\n".
class ErrorMessage : public std::runtime_error
{
public:
    ErrorMessage(const std::string& file, int line, const std::string& message);
};

// An error's text as a message box shows it: without the source positions ("file.cpp(12): ")
// that the log keeps, and cut after shownTextLength characters with a note that the log holds
// the rest, so that an instrument's reply quoted in it cannot fill the screen.
inline constexpr int shownTextLength = 300;
QString shownText(const QString& text);
QString shownText(const std::exception& error);

// Helpers for the throwing macro: messages come as QString, std::string or C strings.
std::string shortFileName(const char* path);
inline std::string messageText(const QString& message) { return message.toStdString(); }
inline std::string messageText(const std::string& message) { return message; }
inline std::string messageText(const char* message) { return message; }

} // namespace base

// Builds a base::ErrorMessage that names the current source file and line.
#define ERROR_MESSAGE(message) ::base::ErrorMessage(::base::shortFileName(__FILE__), __LINE__, ::base::messageText(message))
#define THROW_ERROR(message) throw ERROR_MESSAGE(message)
