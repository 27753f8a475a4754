#pragma once

#include "gui/file/src/itablecolumn.h"

namespace gui::file {

// A plain typed column, only ever read from a file: this system writes measurand columns.
class SimpleTableColumn : public ITableColumn
{
public:
    SimpleTableColumn();

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    int byteSize() const override { return m_byteSize; }
    int dataType() const override { return m_dataType; }
    QString title() const override { return m_title; }

private:
    QString m_title;
    int m_dataType;
    int m_byteSize = 0;
};

} // namespace gui::file
