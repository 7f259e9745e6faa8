#ifndef APP_APPRESOURCES_H
#define APP_APPRESOURCES_H

// Registers the icons and the data tables compiled into the static
// libraries; resources of a static library load empty until registered.
// Safe to call any number of times.
void initAppResources();

#endif
