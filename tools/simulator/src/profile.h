#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace tarvosim {

struct Readings;

// A recorded sequence of records: a CSV text whose header row names "ts" (the timestamp in ms)
// and then any of symbols(), followed by one row of numbers per record ("nan", "inf" and "-inf"
// allowed). A row's values replace the computed ones of the symbols it names.
class Profile {
public:
    static QStringList symbols();

    bool load(const QString& path, QString& error);
    bool parse(const QByteArray& text, QString& error);

    int size() const { return m_timestamps.size(); }
    int64_t timestampMs(int row) const { return m_timestamps.at(row); }
    void apply(int row, Readings& readings) const;

private:
    QVector<int> m_columns; // after "ts": the index in symbols() of each column
    QVector<int64_t> m_timestamps;
    QVector<double> m_values; // m_columns.size() per row
};

} // namespace tarvosim
