// A day's recording at 10 rows/s: 864,000 rows of a timestamp and the 15 f32 quantities a
// standby test asks for, in the order the test tree lists them, "huam" a 14-element list
// (120-byte rows), written once into a temporary folder and opened read-only. The rows hold a
// steady 0.6 W with a little ripple at a clean 230 V / 50 Hz supply.
#pragma once

#include "gui/file/src/recordfile.h"
#include "gui/file/tests/recordtestsupport.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

namespace benchsupport {

using gui::file::RecordFile;

const char* const kColumns = "cycr flcn flcx freq huam(0:13) irng itrms ovri ovru p pf q s urng utrms";
constexpr int kRowDataSize = 112;
constexpr int kRowSize = 8 + kRowDataSize;
constexpr uint kDayRows = 864000;

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

inline QByteArray rowData(uint row)
{
    const float ripple = float(row % 1000) * 1e-6f;
    QList<float> values{0.1f, 1.40f, 1.42f, 50.0f, 0.0f, 229.9f};
    values << QList<float>(12, 0.2f);
    values << QList<float>{0.05f, 0.00435f, 8.7f, 76.7f, 0.6f + ripple, 0.6f, 0.8f, 1.0f, 300.0f, 230.0f};
    QByteArray data(kRowDataSize, '\0');
    std::memcpy(data.data(), values.constData(), kRowDataSize);
    return data;
}

inline gui::file::IRecordHeader* newHeader()
{
    return testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(kColumns)));
}

// Opened read-only; its pages are read once beforehand.
inline RecordFile& dayFile()
{
    static const std::unique_ptr<RecordFile> file = [] {
        const QString path = folder().filePath(QStringLiteral("day.tvr"));
        {
            gui::file::IRecordHeader* header = newHeader();
            header->addRows(int(kDayRows));
            RecordFile written(header, path);
            constexpr uint chunk = 10000;
            QByteArray block;
            for (uint row = 0; row < kDayRows; ++row) {
                const qint64 timestamp = 1700000000000 + qint64(row) * 100;
                block.append(reinterpret_cast<const char*>(&timestamp), 8).append(rowData(row));
                if ((row + 1) % chunk == 0) {
                    written.writeRawData(block);
                    block.clear();
                }
            }
            written.writeRawData(block);
        }
        auto opened = std::make_unique<RecordFile>(path);
        const QByteArray all = opened->rawData();
        unsigned sum = 0;
        for (qsizetype i = 0; i < all.size(); i += 4096)
            sum += uchar(all.at(i));
        benchmark::DoNotOptimize(sum);
        return opened;
    }();
    return *file;
}

} // namespace benchsupport
