/*
 * Registers the icon and fragment resources on the first call; later calls do nothing more.
 */
#include "app/appResources.h"

#include "fragments/Resources.h"

#include <QtGlobal>

static void registerIcons()
{
    Q_INIT_RESOURCE(icons);
}

void initAppResources()
{
    static const bool done = [] {
        registerIcons();
        initFragmentResources();
        return true;
    }();
    (void)done;
}
