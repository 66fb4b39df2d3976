# placeholder, replaced by the sample workbench service
