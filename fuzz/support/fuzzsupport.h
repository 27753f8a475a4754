#pragma once

// What every harness shares: a check that ends the run as a crash does (so that libFuzzer keeps
// the input and a replay fails), a reader of the input bytes, and a private folder for the files
// a harness writes, so that no run touches the user's home or settings.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char* file, int line, const QString& what)
{
    std::fprintf(stderr, "%s(%d): check failed: %s\n", file, line, qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

// Reads the input front to back; past its end every read gives 0, so that any input decodes.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    size_t remaining() const { return m_at < m_size ? m_size - m_at : 0; }

    uint8_t byte()
    {
        return m_at < m_size ? m_data[m_at++] : 0;
    }
    template <typename T>
    T little()
    {
        unsigned char bytes[sizeof(T)] = {};
        const size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
        if (n > 0)
            std::memcpy(bytes, m_data + m_at, n);
        m_at += n;
        return qFromLittleEndian<T>(bytes);
    }
    float f32()
    {
        const uint32_t bits = little<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The rest of the input.
    QByteArray rest()
    {
        const QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), qsizetype(remaining()));
        m_at = m_size;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A folder of the run's own, removed at exit. Prefers memory (/dev/shm): a harness that writes a
// file per input would otherwise wear the disk for an hour.
inline QString scratchFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = qEnvironmentVariableIsSet("TMPDIR") || !QDir(shm).exists() ? QDir::tempPath() : shm;
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qvn-fuzz-XXXXXX"));
        if (!dir->isValid()) {
            std::fprintf(stderr, "no scratch folder under %s\n", qPrintable(base));
            std::abort();
        }
        return dir;
    }();
    return folder->path();
}

// Home, configuration, data, cache and runtime folders of the process in the scratch folder, no
// serial ports or GPIB boards to find, and no display. Call before Qt reads any of them.
inline void isolateEnvironment()
{
    const QString root = scratchFolder();
    const auto folder = [&](const char* variable, const char* name) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    };
    folder("HOME", "home");
    folder("XDG_CONFIG_HOME", "config");
    folder("XDG_DATA_HOME", "data");
    folder("XDG_CACHE_HOME", "cache");
    folder("XDG_RUNTIME_DIR", "runtime");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QVN_SERIAL_PORTS", "");
    qputenv("QVN_GPIB_LIBRARY", QFile::encodeName(root + QStringLiteral("/no-gpib-driver.so")));
}

// The one application object of a harness, made in an isolated environment. Its arguments live
// as long as it does, as Qt requires.
template <class Application, class... More>
Application* makeApplication(const char* name, More&&... more)
{
    isolateEnvironment();
    static int argc = 1;
    static QByteArray program(name);
    static char* argv[] = {program.data(), nullptr};
    return new Application(argc, argv, std::forward<More>(more)...);
}

} // namespace fuzzsupport

#define FUZZ_CHECK(condition, what)                               \
    do {                                                          \
        if (!(condition))                                         \
            ::fuzzsupport::fail(__FILE__, __LINE__, (what));      \
    } while (false)
