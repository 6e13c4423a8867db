// Numbers of the resources that the program and the resource script share.
#pragma once

#define DESCRIPTION_STRING_ID 1
#define SAVER_ICON_ID 100
#define CONFIGURE_DIALOG_ID 2003
