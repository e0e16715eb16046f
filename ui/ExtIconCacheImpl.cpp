/*
 * Keeps icons in a hash that derived classes share; a lookup here never adds an entry.
 */
#include "ui/ExtIconCacheImpl.h"

CExtIconCacheImpl::~CExtIconCacheImpl() = default;

void CExtIconCacheImpl::SetIcon(const QString& key, const QIcon& icon) {
    m_icons.insert(key, icon);
}

QIcon CExtIconCacheImpl::GetIcon(const QString& key) {
    if (key.isNull())
        return {};
    return m_icons.value(key);
}
