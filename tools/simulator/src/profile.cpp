/*
 * Turns CSV text into a table of recorded values and copies one row of it at a time into a set of
 * readings. The parser resolves the header's names to column numbers once, so applying a row needs
 * no text handling. The three member vectors belong together: the timestamps give the number of
 * rows, and the values lie row after row in one flat array whose stride is the number of symbol
 * columns. Rows may be applied only after a parse that returned true, since a failed one leaves
 * whatever it had read until then.
 */
#include "tools/simulator/src/profile.h"

#include "tools/simulator/src/instrument.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace tarvosim {

namespace {

// The order of symbols(); the harmonic amplitudes 0 to 13 lie between kHuam0 and kOvru.
enum Column { kP, kUtrms, kFreq, kFlcn, kFlcx, kHuam0, kOvru = kHuam0 + 14, kOvri, kPf, kQ, kS, kItrms, kUrng, kIrng };

// A field as an error message quotes it: a whole file may stand in one field.
QString excerpt(const QByteArray& field)
{
    constexpr int kQuoted = 80;
    if (field.size() <= kQuoted)
        return QStringLiteral("'%1'").arg(QString::fromLatin1(field));
    // Latin-1 gives one character per byte, so even binary input can be quoted and the count
    // equals the field's size in bytes.
    return QStringLiteral("'%1...' (%2 characters)").arg(QString::fromLatin1(field.left(kQuoted))).arg(field.size());
}

bool parseNumber(const QByteArray& text, double& value)
{
    const QByteArray lower = text.toLower();
    if (lower == "nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (lower == "inf" || lower == "+inf" || lower == "-inf") {
        value = lower.startsWith('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// The position of a name here is the number kept in m_columns and compared with the Column
// enumerators in apply(), so list and enum must change together: "p" is 0, "huam0" to "huam13" are
// 5 to 18, "ovru" is 19 and "irng" is 26.
QStringList Profile::symbols()
{
    QStringList names{"p", "utrms", "freq", "flcn", "flcx"};
    for (int order = 0; order < 14; ++order)
        names << QStringLiteral("huam%1").arg(order);
    names << QStringList{"ovru", "ovri", "pf", "q", "s", "itrms", "urng", "irng"};
    return names;
}

bool Profile::load(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is left
        // as it is.
        error = QStringLiteral("cannot read the profile '%1': %2").arg(path, file.errorString());
        return false;
    }
    if (!parse(file.readAll(), error)) {
        error = QStringLiteral("profile '%1': %2").arg(path, error);
        return false;
    }
    return true;
}

bool Profile::parse(const QByteArray& text, QString& error)
{
    // A second parse replaces the former table instead of adding rows to it.
    m_columns.clear();
    m_timestamps.clear();
    m_values.clear();
    const QStringList known = symbols();
    // Editors on some systems begin a UTF-8 text with a byte order mark.
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        error = QStringLiteral("line 1: a UTF-16 byte order mark; the profile must be ASCII or UTF-8 text");
        return false;
    }
    const QList<QByteArray> lines = (text.startsWith(kUtf8Mark) ? text.mid(kUtf8Mark.size()) : text).split('\n');
    // Stays true until the first line that is not blank, and after the loop tells a text without a
    // header from one without rows.
    bool header = true;
    for (int index = 0; index < lines.size(); ++index) {
        // Trimming also takes the carriage return of a CRLF line end. Blank lines are skipped but
        // still counted, so the numbers in messages match those of an editor.
        const QByteArray line = lines.at(index).trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        const int number = index + 1;
        if (header) {
            header = false;
            if (fields.first().trimmed().toLower() != "ts") {
                error = QStringLiteral("line %1: the first column must be \"ts\", not %2").arg(number).arg(excerpt(fields.first().trimmed()));
                return false;
            }
            for (int field = 1; field < fields.size(); ++field) {
                const QString symbol = QString::fromLatin1(fields.at(field).trimmed()).toLower();
                const int column = int(known.indexOf(symbol));
                if (column < 0) {
                    error = QStringLiteral("line %1: unknown symbol %2 (one of %3)").arg(number).arg(excerpt(symbol.toLatin1()), known.join(", "));
                    return false;
                }
                // Two columns of one symbol would write the same reading in apply(), and the later
                // one would win.
                if (m_columns.contains(column)) {
                    error = QStringLiteral("line %1: symbol '%2' given twice").arg(number).arg(symbol);
                    return false;
                }
                m_columns << column;
            }
            continue;
        }
        // The fixed stride in apply() relies on this: after the header "ts,p,q" each row must have
        // three fields.
        if (fields.size() != m_columns.size() + 1) {
            error = QStringLiteral("line %1: %2 fields, the header has %3").arg(number).arg(fields.size()).arg(m_columns.size() + 1);
            return false;
        }
        bool ok = false;
        const qlonglong timestamp = fields.first().trimmed().toLongLong(&ok);
        // Microseconds must fit the instrument's 64-bit clock.
        if (!ok || timestamp > std::numeric_limits<int64_t>::max() / 1000 || timestamp < std::numeric_limits<int64_t>::min() / 1000) {
            error = QStringLiteral("line %1: bad timestamp %2 (whole milliseconds)").arg(number).arg(excerpt(fields.first()));
            return false;
        }
        m_timestamps << int64_t(timestamp);
        for (int field = 1; field < fields.size(); ++field) {
            double value = 0;
            if (!parseNumber(fields.at(field).trimmed(), value)) {
                error = QStringLiteral("line %1: bad number %2 for '%3'")
                            .arg(number)
                            .arg(excerpt(fields.at(field).trimmed()), known.at(m_columns.at(field - 1)));
                return false;
            }
            m_values << value;
        }
    }
    if (header) {
        error = QStringLiteral("no header row");
        return false;
    }
    if (m_timestamps.isEmpty()) {
        error = QStringLiteral("no rows");
        return false;
    }
    return true;
}

// Overwrites only the readings named in the header. The row must be from 0 to size() - 1; it is
// not checked here.
void Profile::apply(int row, Readings& r) const
{
    // With three columns, row 2 starts at element 6. A header of "ts" alone gives no columns, and
    // the loop does nothing.
    const double* values = m_values.constData() + qsizetype(row) * m_columns.size();
    for (int index = 0; index < m_columns.size(); ++index) {
        const int column = m_columns.at(index);
        const double value = values[index];
        if (column >= kHuam0 && column < kOvru) {
            r.huam[column - kHuam0] = value;
            continue;
        }
        switch (column) {
        case kP: r.p = value; break;
        case kUtrms: r.u = value; break;
        case kFreq: r.f = value; break;
        case kFlcn: r.flcn = value; break;
        case kFlcx: r.flcx = value; break;
        case kOvru: r.ovru = value; break;
        case kOvri: r.ovri = value; break;
        case kPf: r.pf = value; break;
        case kQ: r.q = value; break;
        case kS: r.s = value; break;
        case kItrms: r.i = value; break;
        case kUrng: r.urng = value; break;
        case kIrng: r.irng = value; break;
        default: break;
        }
    }
}

} // namespace tarvosim
