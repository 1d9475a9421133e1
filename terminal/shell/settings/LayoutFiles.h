#pragma once
// The binary layout and warning files of the user folder, in and out of
// Layouts() (LayoutTables.h), Alerts() and UserBlockList().

// col.dat, colwidth.dat, Col_warn3.dat, ColwarnTj.dat, col_warn2.dat,
// col_warn_self.dat, user_fx.dat. Missing or short files keep the defaults.
void LoadLayoutFiles();
// The same files, each replaced unless it holds its bytes already; one
// that cannot be written is skipped.
void SaveLayoutFiles();
// block.cfg: at most 100 records of 19 bytes.
void LoadUserBlocks();
// Rewrites block.cfg; says "不能将板块配置文件存盘!" when it cannot.
void SaveUserBlocks();
