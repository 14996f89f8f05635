window.__macMenuRun && __macMenuRun(__MENU_ID__)
