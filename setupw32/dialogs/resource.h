/* Template and control numbers of the installer's dialogs, shared by setupw32.rc and the code. */
#ifndef TARN_DIALOGS_RESOURCE_H
#define TARN_DIALOGS_RESOURCE_H

#define DIALOG_BACKUP 200
#define DIALOG_DIRECTORIES 300
#define DIALOG_PROGRESS 400

/* dialog 300 */
#define DIRS_INTRO 102
#define DIRS_RULE 103
#define DIRS_CONFIG_LABEL 303
#define DIRS_CONFIG_EDIT 104
#define DIRS_INSTALL_LABEL 301
#define DIRS_INSTALL_EDIT 105
#define DIRS_MACRO_LABEL 106
#define DIRS_MACRO_EDIT 107
#define DIRS_BITMAP_LABEL 108
#define DIRS_BITMAP_EDIT 109
#define DIRS_MACRO_SOURCE_CHECK 110

/* dialog 200 */
#define BACKUP_INTRO 101
#define BACKUP_NETWORK_NOTE 102
#define BACKUP_RULE 103
#define BACKUP_LABEL 104
#define BACKUP_EDIT 112

/* dialog 400 */
#define PROGRESS_TEXT 401

#endif
