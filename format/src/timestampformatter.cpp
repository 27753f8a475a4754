/*
 * Builds UTC date and time text from a millisecond count by joining one pattern piece per field up
 * to the mode and letting QDateTime fill in the result. The two fields finer than a millisecond
 * are appended as zeros. The placeholder walks the same fields with dashes, each piece as wide as
 * its pattern piece.
 */
#include "format/src/timestampformatter.h"

#include "gui/common/src/errormessage.h"

#include <QDateTime>
#include <cstdint>
#include <cstring>

namespace format {

namespace {

constexpr int kLastField = 8;
constexpr int kLastDateTimeField = 6;  // fields 7 and 8 are always "000"
const char* const kPieces[kLastDateTimeField + 1] = {"yyyy", "-MM", "-dd", " hh", ":mm", ":ss", ".zzz"};
const char* const kPlaceholders[kLastField + 1] = {"----", "---", "---", " --", ":--", ":--", ".---", "---", "---"};

// Caps large modes at the last field but passes negative ones through, so that the field loops do
// not run.
int lastField(int mode)
{
    return mode > kLastField ? kLastField : mode;
}

} // namespace

TimestampFormatter::TimestampFormatter(int mode_)
    : mode(mode_)
{
}

size_t TimestampFormatter::writeValue(const void* value, char* out)
{
    const int last = lastField(mode);
    QByteArray text;
    if (last >= 0) {
        int64_t milliseconds;
        std::memcpy(&milliseconds, value, sizeof milliseconds);
        // All seven pieces together take 23 bytes.
        char pattern[32];
        size_t length = 0;
        for (int field = 0; field <= last && field <= kLastDateTimeField; ++field) {
            const size_t pieceLength = std::strlen(kPieces[field]);
            std::memcpy(pattern + length, kPieces[field], pieceLength);
            length += pieceLength;
        }
        // UTC keeps the text independent of the machine's time zone.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
        text = time.toString(QString::fromLatin1(pattern, qsizetype(length))).toLatin1();
        for (int field = kLastDateTimeField + 1; field <= last; ++field)
            text.append("000", 3);
    }
    if (text.size() >= 254)
        THROW_ERROR("len+1 > 255, caller buffer overflows");
    std::memcpy(out, text.constData(), size_t(text.size()));
    // Written even for an empty text, so the buffer needs one byte more than the returned count.
    out[text.size()] = '\0';
    return size_t(text.size());
}

size_t TimestampFormatter::writeDisplayValue(const void* value, char* out)
{
    return writeValue(value, out);
}

size_t TimestampFormatter::writeInvalid(char* out)
{
    char* const start = out;
    for (int field = 0; field <= lastField(mode); ++field) {
        const size_t length = std::strlen(kPlaceholders[field]);
        std::memcpy(out, kPlaceholders[field], length);
        out += length;
    }
    return size_t(out - start);
}

} // namespace format
