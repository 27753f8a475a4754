/*
 * Builds the request texts sent to an instrument from lists of measurands. The query methods all
 * end in joinQueries(), with prefixedQuery() putting a command in front where one is needed, while
 * configCommands() pairs values with writable measurands. Each finished text passes
 * checkRequestLength(), which throws rather than shortening it. An empty measurand list gives an
 * empty request.
 */
#include "gui/model/src/querybuilder.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"

#include <QString>

namespace gui::model {

namespace {

constexpr qsizetype P7MaxRequestLength = 512;

// Cuts at the first NUL byte, so that padding or leftovers behind it neither enter a request nor
// count towards its length.
QByteArray untilNul(const QByteArray& text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

int requestType(const QList<gui::measurand::Measurand>& measurands)
{
    // first() needs a non-empty list, which is why the callers return early on an empty one.
    return static_cast<int>(measurands.first().tarvoType());
}

} // namespace

QByteArray QueryBuilder::joinQueries(const QList<gui::measurand::Measurand>& measurands)
{
    if (measurands.isEmpty())
        return QByteArray();
    QList<QByteArray> queries;
    queries.reserve(measurands.size());
    for (const auto& measurand : measurands)
        queries.append(untilNul(measurand.queryCommand()));
    const QByteArray joined = queries.join(';');
    checkRequestLength(joined, requestType(measurands));
    return joined;
}

QByteArray QueryBuilder::fetchQuery(const QList<gui::measurand::Measurand>& measurands)
{
    return joinQueries(measurands);
}

QByteArray QueryBuilder::readQuery(const QList<gui::measurand::Measurand>& measurands)
{
    return prefixedQuery("inim;", measurands);
}

QByteArray QueryBuilder::copyQuery(const QList<gui::measurand::Measurand>& measurands)
{
    return prefixedQuery("copy;", measurands);
}

QByteArray QueryBuilder::startFetchingQuery(const QList<gui::measurand::Measurand>& measurands)
{
    return prefixedQuery("actn;", measurands);
}

QByteArray QueryBuilder::prefixedQuery(const char* prefix, const QList<gui::measurand::Measurand>& measurands)
{
    if (measurands.isEmpty())
        return QByteArray();
    const QByteArray request = QByteArray(prefix) + joinQueries(measurands);
    // joinQueries() measured the text without the prefix, so the whole has to be measured again:
    // 510 joined bytes pass there, but with "inim;" they make 515 and are refused for a P7.
    checkRequestLength(request, requestType(measurands));
    return request;
}

QByteArray QueryBuilder::configCommands(const QList<gui::measurand::Measurand>& measurands,
                                        const QList<gui::common::ConfigVariant>& values, bool semicolonSeparated)
{
    if (measurands.isEmpty())
        return QByteArray();
    // Catches only the certain excess; values left over because some measurands are read-only show
    // up after the loop.
    if (values.size() > measurands.size())
        THROW_ERROR("too many config values for number of commands");

    QList<QByteArray> commands;
    qsizetype index = 0;
    for (const auto& measurand : measurands) {
        if (!measurand.isWritable())
            continue;
        if (index >= values.size())
            THROW_ERROR("too little config values for number of commands");
        commands.append(untilNul(measurand.setCommand(values.at(index))));
        // index counts writable measurands only. With writable, read-only, writable and two
        // values, the second value goes to the third measurand; three values would pass the first
        // check and fail the one below.
        ++index;
    }
    if (index != values.size())
        THROW_ERROR("unused config values (too little valid commands)");

    const QByteArray joined = commands.join(semicolonSeparated ? ";" : "\n");
    checkRequestLength(joined, requestType(measurands));
    return joined;
}

void QueryBuilder::checkRequestLength(const QByteArray& request, int tarvoType)
{
    switch (tarvoType) {
    case gui::common::TarvoS1x:
    case gui::common::TarvoS1:
    case gui::common::TarvoM4:
    case gui::common::TarvoP7:
        // Exactly 512 bytes still pass.
        if (request.size() > P7MaxRequestLength)
            THROW_ERROR(QStringLiteral("request string too long for %1 (%2 bytes): %3")
                            .arg(gui::common::tarvoTypeToString(static_cast<gui::common::TarvoType>(tarvoType)),
                                 QString::number(request.size()),
                                 QString::fromLatin1(untilNul(request))));
        break;
    default:
        break;
    }
}

} // namespace gui::model
