#pragma once

#include "platform/text/TextRange.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace platform {

// Finds links in plain text: URLs with a scheme (http, https, ftp, file, mailto and the like), bare
// "www." host names (taken as http) and e-mail addresses (taken as mailto). Punctuation that ends a
// sentence and closing brackets without an opening one inside the link are not part of it.
class LinkDetector {
public:
    struct Link {
        TextRange range;
        QUrl url;
        friend bool operator==(const Link&, const Link&) = default;
    };

    static QList<Link> detectLinks(const QString& text);
};

} // namespace platform
