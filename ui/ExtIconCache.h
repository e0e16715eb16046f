#pragma once

#include "ui/ExtIconCacheImpl.h"

// An icon map that answers an unknown key with the default site icon (a
// page with a chain link) and remembers that answer for the key, so every
// key without an icon of its own shares the one default picture.
class CExtIconCache : public CExtIconCacheImpl {
public:
    CExtIconCache();
    ~CExtIconCache() override;

    QIcon GetIcon(const QString& key) override;
    const QIcon& DefaultIcon() const { return m_defaultIcon; }

    // The default site icon drawn for a square of side pixels.
    static QPixmap DrawSiteIcon(int side);

private:
    QIcon m_defaultIcon;
};
