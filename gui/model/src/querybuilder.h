#pragma once

#include "gui/common/src/configvariant.h"
#include "gui/measurand/src/measurand.h"

#include <QByteArray>
#include <QList>

namespace gui::model {

// Request texts of measurand lists and the set commands of a configuration. Requests carry no
// line end. The instrument type of a request is that of its first measurand.
class QueryBuilder
{
public:
    // The query commands joined by ";".
    static QByteArray joinQueries(const QList<gui::measurand::Measurand>& measurands);
    static QByteArray fetchQuery(const QList<gui::measurand::Measurand>& measurands);
    // "inim;" and the joined queries.
    static QByteArray readQuery(const QList<gui::measurand::Measurand>& measurands);
    // "copy;" and the joined queries.
    static QByteArray copyQuery(const QList<gui::measurand::Measurand>& measurands);
    // "actn;" and the joined queries.
    static QByteArray startFetchingQuery(const QList<gui::measurand::Measurand>& measurands);

    // The values, in order, as set commands of the writable measurands; every writable
    // measurand takes exactly one value, read-only ones are skipped.
    static QByteArray configCommands(const QList<gui::measurand::Measurand>& measurands,
                                     const QList<gui::common::ConfigVariant>& values, bool semicolonSeparated);

    // Throws when the request is longer than the instrument type accepts (512 bytes for the
    // P7 generation, no limit otherwise).
    static void checkRequestLength(const QByteArray& request, int tarvoType);

private:
    static QByteArray prefixedQuery(const char* prefix, const QList<gui::measurand::Measurand>& measurands);
};

} // namespace gui::model
