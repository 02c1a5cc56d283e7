// Reads any bytes as a keyed archive allowing every value class; decoded values must archive again.
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_keyed_archive";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static const QStringList allowed = platform::KeyedUnarchiver::valueClasses();

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::Error error;
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(bytes, allowed, &error);
    if (value.isValid() && !error.isNull())
        std::abort(); // never a result together with an error
    if (value.isValid())
        platform::KeyedArchiver::archivedDataWithRootObject(value);
    return 0;
}
