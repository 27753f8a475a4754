#pragma once

#include "gui/file/src/itablecolumn.h"
#include "gui/measurand/src/measurand.h"

namespace gui::file {

// A column that carries a whole measurand, so that a recording reads back as a value source
// without the instrument.
class MeasurandTableColumn : public ITableColumn
{
public:
    MeasurandTableColumn();
    explicit MeasurandTableColumn(const gui::measurand::Measurand& measurand);

    const gui::measurand::Measurand& measurand() const { return m_measurand; }

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    // Refuses more than TableModel::maxColumnValues values.
    void deserialize(const QDomElement& element) override;

    int byteSize() const override { return m_byteSize; }
    int dataType() const override;
    // The query text without its question mark: "utrms2", "huam1 (1:3)".
    QString title() const override;

private:
    static int cellSize(const gui::measurand::Measurand& measurand);
    static QString titleOf(const gui::measurand::Measurand& measurand);

    gui::measurand::Measurand m_measurand;
    int m_byteSize = 0;
};

} // namespace gui::file
