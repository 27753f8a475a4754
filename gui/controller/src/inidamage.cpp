#include "gui/controller/src/inidamage.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>

namespace gui::controller {

namespace {

// Where the bytes stop being UTF-8 (overlong forms, surrogates and sequences cut short are not),
// -1 where they are.
qsizetype firstNonUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        qsizetype length = 1;
        char32_t lowest = 0;
        char32_t c = lead;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            lowest = 0x10000;
            c = lead & 0x07;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            lowest = 0x800;
            c = lead & 0x0f;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            lowest = 0x80;
            c = lead & 0x1f;
        } else if (lead >= 0x80) {
            return i;
        }
        if (i + length > bytes.size())
            return i;
        for (qsizetype k = 1; k < length; ++k) {
            const uchar next = uchar(bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return i;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return i;
        i += length;
    }
    return -1;
}

// Within a line: every control character but the tab.
bool isControl(char byte)
{
    return uchar(byte) < 0x20 && byte != '\t';
}

bool holdsControl(QByteArrayView line)
{
    return std::any_of(line.begin(), line.end(), isControl);
}

// The line as it is meant apart from its damage: without its control characters, and with '?'
// for each byte that is no UTF-8, where a character stood.
QByteArray undamaged(QByteArrayView line)
{
    QByteArray kept;
    while (!line.isEmpty()) {
        const qsizetype bad = firstNonUtf8(line);
        for (const char byte : bad < 0 ? line : line.first(bad))
            if (!isControl(byte))
                kept += byte;
        if (bad < 0)
            break;
        kept += '?';
        line = line.sliced(bad + 1);
    }
    return kept;
}

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char byte) { return byte == ' ' || byte == '\t'; });
}

QByteArrayView unindented(QByteArrayView line)
{
    const auto first = std::find_if(line.begin(), line.end(), [](char byte) { return byte != ' ' && byte != '\t'; });
    return line.sliced(first - line.begin());
}

// A person reads such a line as a comment.
bool commentLike(QByteArrayView line)
{
    return unindented(line).startsWith(';') || unindented(line).startsWith('#');
}

// As QSettings' value() and remove() reach a key: they take away empty groups first.
bool reachable(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
        && !key.contains(QLatin1String("//"));
}

// What QSettings reads: every key as it reads it, with its value; none for a key that value()
// does not reach.
using Reading = QMap<QString, QVariant>;

// QSettings reads files only, and keeps what it has read of a file for the whole process, reading
// it again only where its size or time changed: every reading has a file of a name of its own.
// `visit` is given each key as QSettings reads it.
template <typename Visit>
bool readThroughQt(QByteArrayView bytes, Visit visit)
{
    static std::atomic<quint64> readings{0};
    // One pass: the folder's name may hold "%2".
    QTemporaryFile file(QStringLiteral("%1/qvn-settings-%2-XXXXXX.ini").arg(QDir::tempPath(), QString::number(++readings)));
    if (!file.open() || file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        return false;
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        visit(settings, key);
    return true;
}

std::optional<Reading> readByQt(QByteArrayView bytes)
{
    Reading reading;
    if (!readThroughQt(bytes, [&reading](const QSettings& settings, const QString& key) {
            reading.insert(key, reachable(key) ? settings.value(key) : QVariant());
        }))
        return std::nullopt;
    return reading;
}

// Names of groups and keys that no person writes: the probes' own.
const QString& probeName()
{
    static const QString name =
        QStringLiteral("qvnprobe%1x").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return name;
}

// `variant` 'l' reads a line followed at once by a key, 'm' what a line means, 'j' whether it
// takes the next; `part` 'g' names a group, 's' a key that stands after the line.
QString probeName(char variant, char part, qsizetype line)
{
    return probeName() + QLatin1Char(variant) + QLatin1Char(part) + QString::number(line);
}

QString endName()
{
    return probeName() + QStringLiteral("end");
}

QString lastPart(const QString& key)
{
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the reading holds the key of that name, in whatever group.
bool holdsKeyNamed(const Reading& reading, const QString& name)
{
    return std::any_of(reading.keyBegin(), reading.keyEnd(), [&name](const QString& key) { return lastPart(key) == name; });
}

// What QSettings reads of one line alone.
struct Meaning
{
    enum Form {
        Nothing, // blank, a comment, or what is no setting
        Group,
        Key,
        Open, // a quote it leaves open takes every line after it
    };
    Form form = Nothing;
    // It takes the next line as part of it (a backslash at its end).
    bool joins = false;
    // Group: how the keys in it begin ("paths/", "" for the general group).
    QString prefix;
    // Key, and Open where the key is told: the key as under no group, and its value.
    bool keyed = false;
    QString key;
    QVariant value;
    // The line of the file it stands for, from 0.
    qsizetype line = 0;
};

// The value of a key whose line leaves a quote open: nothing QSettings reads is it.
QVariant unknownValue()
{
    return QVariant(probeName() + QStringLiteral("unknown"));
}

// What QSettings reads of probes: where each key that stands after a line is read, and the key
// each line's own group holds, with its value.
struct ProbeReading
{
    QHash<QString, QString> standsIn;
    QHash<QString, std::pair<QString, QVariant>> keys;
};

std::optional<ProbeReading> readProbe(const QByteArray& probe)
{
    ProbeReading reading;
    const auto visit = [&reading](const QSettings& settings, const QString& key) {
        const QString name = lastPart(key);
        if (name.startsWith(probeName())) {
            reading.standsIn.insert(name, key.chopped(name.size()));
            return;
        }
        const QString group = key.section(QLatin1Char('/'), 0, 0);
        if (group.startsWith(probeName()) && group.size() < key.size())
            reading.keys.insert(group, {key.mid(group.size() + 1), reachable(key) ? settings.value(key) : QVariant()});
    };
    if (!readThroughQt(probe, visit))
        return std::nullopt;
    return reading;
}

// The line under the group `group`, followed by the key `after`: what it means where that key is
// read under the group, or the group the line names; nothing where it is not read.
std::optional<Meaning> meaningIn(const ProbeReading& reading, const QString& group, const QString& after)
{
    const auto stands = reading.standsIn.constFind(after);
    if (stands == reading.standsIn.constEnd())
        return std::nullopt;
    Meaning meaning;
    const auto key = reading.keys.constFind(group);
    if (*stands != group + QLatin1Char('/')) {
        meaning.form = Meaning::Group;
        meaning.prefix = *stands;
    } else if (key != reading.keys.constEnd()) {
        meaning.form = Meaning::Key;
        meaning.keyed = true;
        meaning.key = key->first;
        meaning.value = key->second;
    }
    return meaning;
}

// Each line read by QSettings apart, under a group of its own and followed at once by a key: where
// that key is read after every line, each is what it means. Else each again, followed by a blank
// line for what it means, and by a key at once for whether it takes the next line. There the line
// stands twice in its probe, so that a quote it leaves open is closed by its second copy and every
// probe is read apart from the one before it.
std::optional<QList<Meaning>> probedMeanings(const QList<QByteArray>& lines)
{
    QByteArray probe;
    for (qsizetype n = 0; n < lines.size(); ++n)
        probe += '[' + probeName('l', 'g', n).toLatin1() + "]\n" + lines.at(n) + '\n' + probeName('l', 's', n).toLatin1()
            + "=1\n";
    std::optional<ProbeReading> reading = readProbe(probe);
    if (!reading)
        return std::nullopt;
    QList<Meaning> meanings;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const std::optional<Meaning> meaning = meaningIn(*reading, probeName('l', 'g', n), probeName('l', 's', n));
        if (!meaning)
            break;
        meanings << *meaning;
    }
    if (meanings.size() == lines.size())
        return meanings;

    probe.clear();
    for (qsizetype n = 0; n < lines.size(); ++n)
        probe += '[' + probeName('m', 'g', n).toLatin1() + "]\n" + lines.at(n) + "\n\n" + probeName('m', 's', n).toLatin1()
            + "=1\n[" + probeName('j', 'g', n).toLatin1() + "]\n" + lines.at(n) + '\n' + probeName('j', 's', n).toLatin1()
            + "=1\n";
    reading = readProbe(probe);
    if (!reading)
        return std::nullopt;
    meanings.clear();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString group = probeName('m', 'g', n);
        std::optional<Meaning> meaning = meaningIn(*reading, group, probeName('m', 's', n));
        if (!meaning) {
            meaning = Meaning();
            meaning->form = Meaning::Open;
            // Its key, where the quote opens after it.
            const auto key = reading->keys.constFind(group);
            meaning->keyed = key != reading->keys.constEnd() && !key->first.contains(probeName());
            meaning->key = meaning->keyed ? key->first : QString();
            meaning->value = unknownValue();
        } else {
            meaning->joins = !reading->standsIn.contains(probeName('j', 's', n));
        }
        meanings << *meaning;
    }
    return meanings;
}

// What QSettings reads of a line alone depends on nothing but the line: kept for the process, so
// that a file judged again (after each write) has QSettings read only its new lines.
class KnownMeanings
{
public:
    std::optional<Meaning> find(const QByteArray& line) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto known = m_known.constFind(line);
        return known == m_known.constEnd() ? std::nullopt : std::optional(*known);
    }

    void keep(const QByteArray& line, const Meaning& meaning)
    {
        if (line.size() > maxLine)
            return;
        const QMutexLocker lock(&m_mutex);
        if (m_bytes + line.size() > maxBytes) {
            m_known.clear();
            m_bytes = 0;
        }
        m_known.insert(line, meaning);
        m_bytes += line.size();
    }

private:
    static constexpr qsizetype maxLine = 4096;
    static constexpr qsizetype maxBytes = qsizetype(1) << 20;
    mutable QMutex m_mutex;
    QHash<QByteArray, Meaning> m_known;
    qsizetype m_bytes = 0;
};

KnownMeanings& knownMeanings()
{
    static KnownMeanings known;
    return known;
}

std::optional<QList<Meaning>> meaningsOf(const QList<QByteArray>& lines)
{
    QList<Meaning> meanings(lines.size());
    QList<QByteArray> unknown;
    // Where each line's meaning is among those unknown.
    QHash<QByteArray, qsizetype> unknownAt;
    QList<qsizetype> asked(lines.size(), -1);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (const std::optional<Meaning> known = knownMeanings().find(lines.at(n))) {
            meanings[n] = *known;
            continue;
        }
        const auto at = unknownAt.constFind(lines.at(n));
        asked[n] = at == unknownAt.constEnd() ? unknown.size() : *at;
        if (at == unknownAt.constEnd()) {
            unknownAt.insert(lines.at(n), unknown.size());
            unknown << lines.at(n);
        }
    }
    if (!unknown.isEmpty()) {
        const std::optional<QList<Meaning>> probed = probedMeanings(unknown);
        if (!probed)
            return std::nullopt;
        for (qsizetype i = 0; i < unknown.size(); ++i)
            knownMeanings().keep(unknown.at(i), probed->at(i));
        for (qsizetype n = 0; n < lines.size(); ++n)
            if (asked.at(n) >= 0)
                meanings[n] = probed->at(asked.at(n));
    }
    for (qsizetype n = 0; n < lines.size(); ++n)
        meanings[n].line = n;
    return meanings;
}

// The keys of the meanings taken in order, as QSettings reads a file of those lines, up to the
// line `last` of the file.
Reading merged(const QList<Meaning>& meanings, qsizetype last = std::numeric_limits<qsizetype>::max())
{
    Reading reading;
    QString prefix;
    for (const Meaning& meaning : meanings) {
        if (meaning.line > last)
            break;
        if (meaning.form == Meaning::Group)
            prefix = meaning.prefix;
        if (!meaning.keyed)
            continue;
        const QString key = prefix + meaning.key;
        reading.insert(key, reachable(key) || meaning.form == Meaning::Open ? meaning.value : QVariant());
    }
    return reading;
}

// Where QSettings does not read a line that begins as a group whole, the group before its first
// ']' and what follows it, each a line of its own.
std::optional<QList<QByteArray>> groupAndRest(QByteArrayView line)
{
    const qsizetype close = line.indexOf(']');
    if (!unindented(line).startsWith('[') || close < 0)
        return std::nullopt;
    return QList<QByteArray>{line.first(close + 1).toByteArray(), line.sliced(close + 1).toByteArray()};
}

// The meanings with some lines read as other lines: each stands for those it is given.
QList<Meaning> readAs(const QList<Meaning>& meanings, const QList<std::optional<QList<QByteArray>>>& others,
                      const QList<Meaning>& otherMeanings)
{
    QList<Meaning> read;
    qsizetype next = 0;
    for (qsizetype n = 0; n < meanings.size(); ++n) {
        if (!others.at(n)) {
            read << meanings.at(n);
            continue;
        }
        for (qsizetype i = 0; i < others.at(n)->size(); ++i) {
            Meaning meaning = otherMeanings.at(next++);
            meaning.line = n;
            read << meaning;
        }
    }
    return read;
}

bool sameMeaning(const Meaning& one, const Meaning& other)
{
    return one.form == other.form && one.prefix == other.prefix && one.keyed == other.keyed && one.key == other.key
        && one.value == other.value;
}

// What is damaged in the line itself; whether a line that runs on takes what matters is judged
// with the whole file. `marked` is what the line means undamaged, where it has bytes that are no
// UTF-8: they are damage where QSettings reads them.
std::optional<IniDamage::Kind> damageOf(QByteArrayView line, const Meaning& meaning, const Meaning* marked)
{
    const bool nothing = meaning.form == Meaning::Nothing || meaning.form == Meaning::Open;
    if (isBlank(line) || (nothing && commentLike(line)))
        return std::nullopt;
    if (holdsControl(line))
        return IniDamage::ControlCharacter;
    if (marked && (nothing || !sameMeaning(meaning, *marked)))
        return IniDamage::NotUtf8;
    if (meaning.form == Meaning::Nothing)
        return IniDamage::NotASetting;
    if (meaning.form == Meaning::Group) {
        // QSettings names the group by what stands before the first ']', and passes over the rest.
        const qsizetype close = line.indexOf(']');
        if (close < 0)
            return IniDamage::GroupWithoutEnd;
        const QByteArrayView rest = line.sliced(close + 1);
        if (!isBlank(rest) && !commentLike(rest))
            return IniDamage::MoreAfterGroup;
    }
    return std::nullopt;
}

// The physical lines, as a person counts them: "\r\n", "\n" and "\r" each end one. QSettings
// passes over a byte-order mark before the first.
QList<QByteArrayView> linesOf(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype start = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines << bytes.sliced(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines << bytes.sliced(start);
    return lines;
}

// The bytes up to the end of the line, with a key after a blank line: what QSettings reads of the
// file that far, and whether a quote is open at that end.
struct Far
{
    Reading reading;
    bool open = false;
};

std::optional<Far> readSoFar(QByteArrayView bytes, QByteArrayView line)
{
    const qsizetype end = line.data() + line.size() - bytes.data();
    std::optional<Reading> reading = readByQt(bytes.first(end).toByteArray() + "\n\n" + endName().toLatin1() + "=1\n");
    if (!reading)
        return std::nullopt;
    Far far;
    far.open = !holdsKeyNamed(*reading, endName());
    reading->removeIf([](const auto& read) { return lastPart(read.key()) == endName(); });
    far.reading = std::move(*reading);
    return far;
}

// The first line whose running on changes what QSettings reads of the file: where the file read so
// far first parts from its lines' meanings. That begins at a line that leaves a quote open, or at
// the line after one that takes the next.
std::optional<IniDamage> runningOn(QByteArrayView bytes, const QList<QByteArrayView>& lines,
                                   const QList<Meaning>& meanings, const QList<Meaning>& meant, bool* judged)
{
    QList<qsizetype> candidates;
    for (qsizetype n = 0; n < meanings.size(); ++n) {
        if (meanings.at(n).form != Meaning::Open && !meanings.at(n).joins)
            continue;
        for (const qsizetype k : {n, n + 1})
            if (k < lines.size() && (candidates.isEmpty() || candidates.last() < k))
                candidates << k;
    }
    for (const qsizetype k : std::as_const(candidates)) {
        const std::optional<Far> far = readSoFar(bytes, lines.at(k));
        if (!far) {
            *judged = false;
            return std::nullopt;
        }
        if (far->open) {
            // With nothing after it, the file was cut short in it.
            const bool last = std::all_of(lines.cbegin() + k + 1, lines.cend(), isBlank);
            return IniDamage{last ? IniDamage::OpenQuotes : IniDamage::RunsOn, int(k + 1)};
        }
        if (far->reading != merged(meant, k))
            return IniDamage{IniDamage::RunsOn, int(k > 0 && meanings.at(k - 1).joins ? k : k + 1)};
    }
    return IniDamage{IniDamage::RunsOn, int(candidates.isEmpty() ? 1 : candidates.first() + 1)};
}

} // namespace

QString IniDamage::text() const
{
    switch (kind) {
    case NoBytes:
        return QStringLiteral("it holds no bytes");
    case ControlCharacter:
        return QStringLiteral("line %1 holds a control character").arg(line);
    case NotUtf8:
        return QStringLiteral("line %1 is no UTF-8 text").arg(line);
    case NotASetting:
        return QStringLiteral("line %1 is neither a group, a key with its value nor a comment").arg(line);
    case OpenQuotes:
        return QStringLiteral("the quotes of line %1 are still open at its end: it was cut short").arg(line);
    case GroupWithoutEnd:
        return QStringLiteral("line %1 is a group without its ']'").arg(line);
    case MoreAfterGroup:
        return QStringLiteral("line %1 holds more than its group").arg(line);
    case RunsOn:
        break;
    }
    return QStringLiteral("line %1 runs on into the lines after it, which are read as part of it").arg(line);
}

IniJudgement judgeIni(QByteArrayView bytes)
{
    IniJudgement judgement;
    if (bytes.isEmpty()) {
        judgement.damage = IniDamage{IniDamage::NoBytes, 0};
        return judgement;
    }
    const QList<QByteArrayView> lines = linesOf(bytes);
    QList<QByteArray> texts;
    for (const QByteArrayView line : lines)
        texts << line.toByteArray();
    // After the lines, those with bytes that are no UTF-8 once more, undamaged.
    QList<qsizetype> markedAt(lines.size(), -1);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (firstNonUtf8(lines.at(n)) < 0)
            continue;
        markedAt[n] = texts.size();
        texts << undamaged(lines.at(n));
    }
    std::optional<QList<Meaning>> meanings = meaningsOf(texts);
    if (!meanings) {
        judgement.judged = false;
        return judgement;
    }
    const QList<Meaning> marked = meanings->sliced(lines.size());
    meanings->resize(lines.size());
    // Lines QSettings does not read whole, read as the lines they are meant as: a group that a
    // quote after it leaves open is still meant as that group; a damaged line is meant undamaged,
    // and what follows a group as a line of its own.
    QList<std::optional<QList<QByteArray>>> meantAs(lines.size());
    QList<std::optional<QList<QByteArray>>> mendedAs(lines.size());
    bool runs = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const Meaning& meaning = meanings->at(n);
        const std::optional<IniDamage::Kind> kind =
            damageOf(lines.at(n), meaning, markedAt.at(n) < 0 ? nullptr : &marked.at(markedAt.at(n) - lines.size()));
        runs = runs || meaning.form == Meaning::Open || meaning.joins;
        if (meaning.form == Meaning::Open)
            meantAs[n] = groupAndRest(lines.at(n));
        mendedAs[n] = meantAs.at(n);
        if (!kind)
            continue;
        if (!judgement.damage)
            judgement.damage = IniDamage{*kind, int(n + 1)};
        if (*kind == IniDamage::ControlCharacter || *kind == IniDamage::NotUtf8)
            mendedAs[n] = QList<QByteArray>{undamaged(lines.at(n))};
        else if (*kind == IniDamage::MoreAfterGroup)
            mendedAs[n] = groupAndRest(lines.at(n));
    }
    if (!judgement.damage && !runs) {
        // Every line ends where it ends alone: the file reads as its lines.
        judgement.read = merged(*meanings).keys();
        return judgement;
    }
    QList<QByteArray> otherTexts;
    for (const auto* as : {&meantAs, &mendedAs})
        for (const std::optional<QList<QByteArray>>& other : *as)
            if (other)
                otherTexts << *other;
    const std::optional<QList<Meaning>> otherMeanings = meaningsOf(otherTexts);
    const std::optional<Reading> whole = readByQt(bytes);
    if (!otherMeanings || !whole) {
        judgement = IniJudgement();
        judgement.judged = false;
        return judgement;
    }
    const QList<Meaning> meant = readAs(*meanings, meantAs, *otherMeanings);
    judgement.read = whole->keys();
    if (runs && *whole != merged(meant)) {
        const std::optional<IniDamage> first = runningOn(bytes, lines, *meanings, meant, &judgement.judged);
        if (!judgement.judged)
            return judgement;
        if (!judgement.damage || first->line < judgement.damage->line)
            judgement.damage = first;
    }
    if (!judgement.damage)
        return judgement;

    qsizetype meantTexts = 0;
    for (const std::optional<QList<QByteArray>>& other : std::as_const(meantAs))
        meantTexts += other ? other->size() : 0;
    const Reading undamaged = merged(readAs(*meanings, mendedAs, otherMeanings->sliced(meantTexts)));
    for (auto key = undamaged.cbegin(); key != undamaged.cend(); ++key)
        if (!whole->contains(key.key()) || whole->value(key.key()) != key.value())
            judgement.lost << key.key();
    for (const QString& key : whole->keys())
        if (!undamaged.contains(key))
            judgement.madeUp << key;
    return judgement;
}

std::optional<IniDamage> iniDamage(QByteArrayView bytes)
{
    return judgeIni(bytes).damage;
}

QString visibleKey(const QString& key)
{
    QString visible;
    for (const QChar c : key) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            visible += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            visible += c;
    }
    return visible;
}

} // namespace gui::controller
