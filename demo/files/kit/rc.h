/* rc.h - resource numbers shared by Tarnwell and extensions that add menu items or dialogs.
   Extensions number their own resources from TW_RC_USER on. */
#ifndef TW_RC_H
#define TW_RC_H

#define TW_RC_MAIN_MENU    100
#define TW_RC_ACCELERATORS 101
#define TW_RC_ICON         102
#define TW_RC_TOOLBAR      103

#define TW_CMD_OPEN        1001
#define TW_CMD_SAVE        1002
#define TW_CMD_FIND        1010
#define TW_CMD_REPLACE     1011

#define TW_RC_USER         5000

#endif
