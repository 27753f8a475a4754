// A day's recording at 10 rows/s: 864,000 rows of a timestamp and 15 f32 columns, one of them a
// 14-element list (120-byte rows), written once into a temporary folder and opened read-only.
#pragma once

#include "gui/file/src/recordfile.h"
#include "gui/file/tests/recordtestsupport.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstring>
#include <memory>

namespace benchsupport {

using gui::file::RecordFile;

const char* const kColumns = "utrms itrms p q s pf freq flcx flcn ovru ovri cycr imin isca huam(0:13)";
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
    QByteArray data(kRowDataSize, '\0');
    for (int i = 0; i < kRowDataSize / 4; ++i) {
        const float v = float(row % 1000) * 0.001f + float(i);
        std::memcpy(data.data() + 4 * i, &v, 4);
    }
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
