#pragma once

// What the XML harnesses check of every reading: a document read has no more levels, and no
// element more attributes, than a stored document may have (64 each), as Qt's stream reader
// counts them reading the whole text on its own; and reading took time linear in the text's size.

#include "fuzz/support/fuzzsupport.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <ctime>

namespace fuzzsupport {

inline constexpr int storedXmlLimit = 64;

// The deepest nesting and the most attributes of one element in the text, as far as the reader
// reads it.
struct XmlShape
{
    qsizetype depth = 0;
    qsizetype attributes = 0;
};

inline XmlShape xmlShape(const QString& text)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    XmlShape shape;
    qsizetype depth = 0;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType type = reader.readNext();
        if (type == QXmlStreamReader::StartElement) {
            shape.depth = std::max(shape.depth, ++depth);
            shape.attributes = std::max(shape.attributes, reader.attributes().size());
        } else if (type == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return shape;
}

inline void checkReadShape(const QString& text, const QString& what)
{
    const XmlShape shape = xmlShape(text);
    FUZZ_CHECK(shape.depth <= storedXmlLimit && shape.attributes <= storedXmlLimit,
               QStringLiteral("%1 read with %2 levels and %3 attributes in one element").arg(what).arg(shape.depth).arg(shape.attributes));
}

// The processor time of the calling thread, which a busy machine does not stretch.
inline qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

template <typename Read>
qint64 nanosecondsOf(Read& read)
{
    const qint64 start = threadNanoseconds();
    read();
    return threadNanoseconds() - start;
}

// Runs `read`, a reading of `bytes` bytes, and checks that it took time linear in them: 250 ms
// (the first reading of a run makes the tables every later one uses) and 200 ns a byte, generous
// for the sanitizers' build; a reading that takes time quadratic in what it reads exceeds that.
// The sanitizers' runtime stalls a process now and then: a reading over the bound runs twice
// more, and the quickest of the three counts.
template <typename Read>
void readInLinearTime(qsizetype bytes, const QString& what, Read read)
{
    const qint64 bound = 250000000 + 200 * qint64(bytes);
    qint64 quickest = nanosecondsOf(read);
    for (int again = 0; again < 2 && quickest > bound; ++again)
        quickest = std::min(quickest, nanosecondsOf(read));
    FUZZ_CHECK(quickest <= bound, QStringLiteral("%1 of %2 bytes took %3 ms, more than %4 ms")
                                      .arg(what)
                                      .arg(bytes)
                                      .arg(double(quickest) / 1e6)
                                      .arg(double(bound) / 1e6));
}

} // namespace fuzzsupport
