#include "app/sample_photograph.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <span>

#include "picture_files/bmp_reader.h"
#include "picture_files/memory_stream.h"

namespace recolor {

Picture loadSamplePhotograph() {
    QFile resource(QStringLiteral(":/sample/sample.bmp"));
    resource.open(QIODevice::ReadOnly);
    const QByteArray bytes = resource.readAll();
    MemoryByteSource source(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
    return readBmp(source);
}

}  // namespace recolor
