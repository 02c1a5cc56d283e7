#pragma once

#include <QString>

namespace platform {

class Uuid {
public:
    // A new random UUID in the upper-case 36-character form ("1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB").
    static QString createString();
    // Whether text is a UUID in that form (either case).
    static bool isValidString(const QString& text);
};

} // namespace platform
