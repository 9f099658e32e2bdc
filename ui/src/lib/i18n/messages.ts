// The shape every language's message table has. Each table is typed against it,
// so a key missing from one language fails the type check before anything runs.

// Backend failure texts by key, in the order of the backend's catalogue.
export const errorKeys = [
  "browser",
  "io",
  "locked",
  "exists",
  "minKey",
  "createFail",
  "corrupt",
  "noVault",
  "wrongKey",
  "notFound",
  "winFolder",
  "cantProtect",
  "already",
  "targetGone",
  "cantRead",
  "validate",
  "cantRemove",
  "noProgram",
  "badDest",
  "cantSave",
  "folderExists",
  "folderNotFound",
  "folderNotEmpty",
  "moveIntoSelf",
  "indexCorrupt",
  "saveFail",
  "nameEmpty",
  "nameLong",
  "deriveFail",
  "protectFail",
  "tooBig",
  "writeFail",
  "blobCorrupt",
  "blobMissing",
  "badName",
  "sourceChanged",
  "cancelled",
  "blobPresent",
  "filesMissing",
  "alreadyOpen",
  "wrongCode",
  "noRecovery",
  "backupInside",
  "notBackup",
  "backupWrite",
  "noBackup",
  "restoreExists",
] as const;

export type ErrorKey = (typeof errorKeys)[number];

export type Count = (n: number) => string;

// Text around a folder name shown in bold; German puts its verb after the name.
export interface AroundFolder {
  before: string;
  after: string;
}

// Indexed by the strength score 0–4; entry 0 is empty (no meter is shown).
export type StrengthLabels = readonly [string, string, string, string, string];

export interface Messages {
  support: string;
  supportShort: string;
  settings: string;
  genericError: string;
  setupTitle: string;
  setupLead: string;
  createKey: string;
  confirmKey: string;
  ack: string;
  errMin: Count;
  errMismatch: string;
  errAck: string;
  creating: string;
  create: string;
  strengthLabels: StrengthLabels;
  hintMin: Count;
  hintMix: string;
  hintMore: string;
  hintGood: string;
  hintStrong: string;
  lockedLead: string;
  accessKey: string;
  unlocking: string;
  unlock: string;
  hideKey: string;
  showKey: string;
  lock: string;
  path: string;
  search: string;
  noMatches: string;
  goUp: string;
  home: string;
  folderFallback: string;
  newFolder: string;
  newFolderN: Count;
  viewMode: string;
  details: string;
  thumbnails: string;
  addFiles: string;
  emptyTitle: string;
  emptyText: string;
  emptyFolderTitle: string;
  emptyFolderText: string;
  colName: string;
  colDate: string;
  colType: string;
  colSize: string;
  folderType: string;
  folder: string;
  view: string;
  open: string;
  restore: string;
  dropInto: string;
  items: Count;
  selectedN: Count;
  statusHint: string;
  someIgnored: string;
  chooseFiles: string;
  opening: string;
  restoreTitle: string;
  restoring: string;
  restored: string;
  folderDeleted: string;
  movedTo: (folder: string) => string;
  hideQ: Count;
  andMore: Count;
  protectedIn: (n: number) => AroundFolder;
  cancel: string;
  hideBtn: Count;
  protecting: string;
  // "a of b": files of the batch, or bytes of the file in the page's size format.
  progress: (a: number | string, b: number | string) => string;
  doneTitle: Count;
  failAll: string;
  failSome: string;
  originalsKept: string;
  secondsLeft: Count;
  minutesLeft: Count;
  stopping: string;
  hideStopped: string;
  protectedN: Count;
  leftInPlaceN: Count;
  close: string;
  renameFolder: string;
  createFolder: string;
  save: string;
  preview: string;
  openDefault: string;
  restoreDots: string;
  moveTo: string;
  moveN: Count;
  move: string;
  rename: string;
  deleteFolder: string;
  prev: string;
  next: string;
  cantShow: string;
  general: string;
  theme: string;
  themeLight: string;
  themeDark: string;
  themeSystem: string;
  language: string;
  autoLock: string;
  autoLockNever: string;
  minutesN: Count;
  lockWithSession: string;
  unavailableHere: string;
  lockedIdle: Count;
  lockedSession: string;
  lockedSleep: string;
  shortcuts: string;
  scGeneral: string;
  scFiles: string;
  scNav: string;
  scViewer: string;
  scSettings: string;
  scShortcuts: string;
  scLock: string;
  scAdd: string;
  scNewFolder: string;
  scOpen: string;
  scOpenDefault: string;
  scRestore: string;
  scRename: string;
  scDelete: string;
  scMove: string;
  scSelectAll: string;
  scClear: string;
  scArrows: string;
  scHomeEnd: string;
  scUp: string;
  scSearch: string;
  scViews: string;
  scRefresh: string;
  scPrevNext: string;
  scCloseViewer: string;
  typeImage: (type: string) => string;
  typeVideo: (type: string) => string;
  typeAudio: (type: string) => string;
  typeFile: (type: string) => string;
  typeArchive: (type: string) => string;
  typeGeneric: string;
  typeApp: string;
  typePsd: string;
  typeAi: string;
  typePdf: string;
  typeWord: string;
  typeExcel: string;
  typePpt: string;
  typeTxt: string;
  vaultCare: string;
  changeKey: string;
  changeKeyNote: string;
  currentKey: string;
  newKey: string;
  changingKey: string;
  keyChanged: string;
  checkVault: string;
  checkLead: string;
  checking: string;
  probDamaged: string;
  probMissing: string;
  probSize: string;
  probThumb: string;
  probOrphan: string;
  probPartial: string;
  probFilesMissing: string;
  removeFile: string;
  removeThumb: string;
  forgetEntry: string;
  confirmRemove: string;
  damagedNote: string;
  exportHeader: string;
  exportHeaderNote: string;
  headerSaved: string;
  recoveryKey: string;
  recoveryNote: string;
  recoveryNone: string;
  recoveryCreatedOn: (date: string) => string;
  createRecovery: string;
  newRecovery: string;
  newRecoveryNote: string;
  creatingRecovery: string;
  recoveryShownOnce: string;
  copyCode: string;
  codeCopied: string;
  saveCodeFile: string;
  codeSaved: string;
  recoveryCheck: Count;
  recoveryCheckWrong: string;
  recoveryDone: string;
  recoveryReady: string;
  removeRecovery: string;
  recoveryRemoved: string;
  forgotKey: string;
  recoveryCode: string;
  recoverLead: string;
  recoverOpen: string;
  recovering: string;
  backToKey: string;
  // The health check's summary: `files` is `n` in the page's number format.
  checkSummary: (n: number, files: string, problems: number) => string;
  backupVault: string;
  backupNote: string;
  // `when` is the date and time in the page's format.
  lastBackup: (folder: string, when: string) => string;
  backupVerify: string;
  backingUp: string;
  backupAgain: string;
  chooseBackupFolder: string;
  backupSummary: (files: number, copied: number, removed: number) => string;
  backupDamaged: (n: number) => string;
  backupReminderNone: string;
  backupReminderStale: string;
  backupReminderHint: string;
  restoreFromBackup: string;
  restoreLead: string;
  backupFolder: string;
  noFolderChosen: string;
  chooseFolder: string;
  restoringVault: string;
  restoreVaultAction: string;
  createInstead: string;
  errNoBackupFolder: string;
  restoredSummary: (files: number, damaged: number) => string;
  openRestoredVault: string;
  errors: Record<ErrorKey, string>;
}

// One text for exactly 1, another for every other number (0 included).
export function plural(one: string, other: Count): Count {
  return (n) => (n === 1 ? one : other(n));
}

// Same text for every number.
export function same(text: string): Count {
  return () => text;
}
