#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

// Icons by a text key, compared exactly (case-sensitive). The map keeps
// the icons it holds alive.
class CExtIconCacheImpl {
public:
    CExtIconCacheImpl() = default;
    virtual ~CExtIconCacheImpl();
    CExtIconCacheImpl(const CExtIconCacheImpl&) = delete;
    CExtIconCacheImpl& operator=(const CExtIconCacheImpl&) = delete;

    // Stores icon under key, replacing what was there.
    virtual void SetIcon(const QString& key, const QIcon& icon);
    // The icon under key; a null icon for a null or unknown key.
    virtual QIcon GetIcon(const QString& key);

protected:
    QHash<QString, QIcon> m_icons;
};
