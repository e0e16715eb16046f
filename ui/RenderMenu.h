#pragma once

#include "engine/LinkManager.h"

#include <QMenu>

// The File menu's choice of which pages the worker renders in a headless
// browser: Auto, Always or Never. The choice is kept in the settings and
// given to the registry at once, so the next check uses it.
class CRenderMenu : public QMenu {
public:
    CRenderMenu(CLinkManager& registry, QWidget* parent);

private:
    void Choose(RenderMode mode);

    CLinkManager& m_registry;
};
