# Switches one startup entry on again: its startup-approval values get the flag 2, older forms of
# switching off are undone, and a Run value that has gone missing is rebuilt from the entry's
# backup, a Start-menu shortcut or App Paths. Each step records its failure and the next step
# still runs.
$ErrorActionPreference = 'Continue'
$name = '__NAME__'
$flag = 2
$prefixed = 'disabled_' + $name
$exeFile = if ($name -match '\.exe$') { $name } else { $name + '.exe' }
$hasSeparator = $name.Contains('\') -or $name.Contains('/')

$cv = 'SOFTWARE\Microsoft\Windows\CurrentVersion'
# Each approval key with the name its value has there: a startup-folder entry's value is named
# after the shortcut file.
$approvedKeys = @(@("HKCU:\$cv\Explorer\StartupApproved\Run", $name), @("HKLM:\$cv\Explorer\StartupApproved\Run", $name),
  @("HKCU:\$cv\Explorer\StartupApproved\Run32", $name), @("HKLM:\$cv\Explorer\StartupApproved\Run32", $name),
  @("HKCU:\$cv\Explorer\StartupApproved\StartupFolder", (($name -replace '\.lnk$', '') + '.lnk')))
# Scope, Run key, approval key. A machine-wide scope is rebuilt only from machine-wide sources:
# what the user can write must not become an autostart for every account. The machine's 32-bit
# entries live under WOW6432Node; only their approval key is called Run32.
$scopes = @(@('HKCU_Run', "HKCU:\$cv\Run", "HKCU:\$cv\Explorer\StartupApproved\Run"),
  @('HKLM_Run', "HKLM:\$cv\Run", "HKLM:\$cv\Explorer\StartupApproved\Run"),
  @('HKLM_Run32', 'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run', "HKLM:\$cv\Explorer\StartupApproved\Run32"))

# Registry keys are opened through .NET so that no name is ever read as a wildcard.
function Open-Key([string]$Path, [bool]$Writable = $false) {
  $hive, $sub = $Path -split ':\\', 2
  $root = if ($hive -eq 'HKLM') { [Microsoft.Win32.Registry]::LocalMachine } else { [Microsoft.Win32.Registry]::CurrentUser }
  $root.OpenSubKey($sub, $Writable)
}
function Test-Value($Key, [string]$ValueName) {
  ($null -ne $Key) -and (@($Key.GetValueNames()) -icontains $ValueName)
}
function Get-RawValue($Key, [string]$ValueName) {
  $Key.GetValue($ValueName, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
}
function New-List { ,(New-Object System.Collections.Generic.List[string]) }

function Resolve-Shortcut($Shell, [string]$Path) {
  try { $link = $Shell.CreateShortcut($Path); [pscustomobject]@{ Target = $link.TargetPath; Arguments = $link.Arguments } }
  catch { $null }
}
function Find-StartMenuCommand([string]$ExeFile, [bool]$MachineOnly) {
  $roots = @(Join-Path $env:ProgramData 'Microsoft\Windows\Start Menu\Programs')
  if (-not $MachineOnly) { $roots += Join-Path $env:APPDATA 'Microsoft\Windows\Start Menu\Programs' }
  try { $shell = New-Object -ComObject WScript.Shell } catch { return $null }
  foreach ($root in $roots) {
    if (-not (Test-Path -LiteralPath $root)) { continue }
    foreach ($file in @(Get-ChildItem -LiteralPath $root -Filter '*.lnk' -Recurse -File -ErrorAction SilentlyContinue)) {
      $link = Resolve-Shortcut $shell $file.FullName
      if ($null -eq $link -or -not $link.Target) { continue }
      if ([System.IO.Path]::GetFileName($link.Target) -ieq $ExeFile) {
        if ($link.Arguments) { return '"' + $link.Target + '" ' + $link.Arguments }
        return '"' + $link.Target + '"'
      }
    }
  }
  $null
}
function Find-AppPath([string]$ExeFile, [bool]$MachineOnly) {
  if ($ExeFile.Contains('\') -or $ExeFile.Contains('/')) { return $null }
  $hives = @([Microsoft.Win32.Registry]::LocalMachine)
  if (-not $MachineOnly) { $hives += [Microsoft.Win32.Registry]::CurrentUser }
  foreach ($hive in $hives) {
    $key = $hive.OpenSubKey("Software\Microsoft\Windows\CurrentVersion\App Paths\$ExeFile")
    if ($null -eq $key) { continue }
    $value = [string]$key.GetValue('')
    if ($value) { return '"' + $value + '"' }
  }
  $null
}

$runPresent = New-List; $approvedPresent = New-List; $modified = New-List; $errors = New-List
$restoreResults = New-Object System.Collections.Generic.List[object]

foreach ($scope in $scopes) { if (Test-Value (Open-Key $scope[1]) $name) { $runPresent.Add($scope[1]) } }
foreach ($approved in $approvedKeys) { if (Test-Value (Open-Key $approved[0]) $approved[1]) { $approvedPresent.Add($approved[0]) } }

foreach ($approved in $approvedKeys) {
  $path, $valueName = $approved
  try {
    if (-not (Test-Value (Open-Key $path) $valueName)) { continue }
    $key = Open-Key $path $true
    $bytes = [byte[]]$key.GetValue($valueName)
    if ($bytes.Length -lt 12) { $wide = New-Object byte[] 12; [Array]::Copy($bytes, $wide, $bytes.Length); $bytes = $wide }
    $bytes[0] = $flag
    $key.SetValue($valueName, $bytes, [Microsoft.Win32.RegistryValueKind]::Binary)
    $modified.Add("${path}:flipped")
  } catch { $errors.Add("${path}: $($_.Exception.Message)") }
}

foreach ($scope in $scopes) {
  $path = $scope[1]
  try {
    if (-not (Test-Value (Open-Key $path) $prefixed)) { continue }
    $key = Open-Key $path $true
    $key.SetValue($name, (Get-RawValue $key $prefixed), $key.GetValueKind($prefixed))
    $key.DeleteValue($prefixed)
    $modified.Add("${path}:legacy_restore")
  } catch { $errors.Add("${path}-legacy: $($_.Exception.Message)") }
}

foreach ($scope in $scopes) {
  $scopeName, $runPath, $approvedPath = $scope
  $machine = $runPath.StartsWith('HKLM:')
  $run = Open-Key $runPath
  if (-not ((Test-Value (Open-Key $approvedPath) $name) -or (Test-Value $run $name))) { continue }
  if (Test-Value $run $name) {
    $restoreResults.Add([ordered]@{ scope = $scopeName; source = 'existing'; command = [string](Get-RawValue $run $name) })
    continue
  }
  $command = $null; $source = $null
  if (-not $machine) {
    $backup = [Microsoft.Win32.Registry]::CurrentUser.OpenSubKey("SOFTWARE\Tovra\StartupBackups\$($name -replace '[\\/:*?"<>|]', '_')")
    if ($null -ne $backup) { $command = [string]$backup.GetValue($scopeName); if ($command) { $source = 'backup' } }
  }
  if (-not $command) { $command = Find-StartMenuCommand $exeFile $machine; if ($command) { $source = 'shortcut' } }
  if (-not $command) { $command = Find-AppPath $exeFile $machine; if ($command) { $source = 'apppath' } }
  if (-not $command) {
    $restoreResults.Add([ordered]@{ scope = $scopeName; action = 'restore_failed'; reason = 'no_backup_no_shortcut_no_app_path' })
    continue
  }
  try {
    $hive, $sub = $runPath -split ':\\', 2
    $root = if ($machine) { [Microsoft.Win32.Registry]::LocalMachine } else { [Microsoft.Win32.Registry]::CurrentUser }
    $root.CreateSubKey($sub).SetValue($name, $command, [Microsoft.Win32.RegistryValueKind]::String)
    $modified.Add("${runPath}:restored_$source")
    $restoreResults.Add([ordered]@{ scope = $scopeName; source = $source; command = $command })
  } catch {
    $errors.Add("${runPath}-restore-${source}: $($_.Exception.Message)")
    $restoreResults.Add([ordered]@{ scope = $scopeName; action = 'restore_failed'; reason = 'write_failed'; command = $command })
  }
}

function Enable-Task($Task, [string]$Failure) {
  try {
    $Task | Enable-ScheduledTask -ErrorAction Stop | Out-Null
    $modified.Add("ScheduledTask:$($Task.TaskName)")
  } catch { $errors.Add("$Failure$($_.Exception.Message)") }
}
try {
  Import-Module ScheduledTasks -ErrorAction Stop
  if ($name.ToLowerInvariant().Contains('onedrive')) {
    try { foreach ($task in @(Get-ScheduledTask -TaskPath '\Microsoft\Windows\OneDrive\')) { Enable-Task $task "ScheduledTask $($task.TaskName): " } }
    catch { $errors.Add("ScheduledTask-OneDrive: $($_.Exception.Message)") }
  }
  $allTasks = @(Get-ScheduledTask)
  try {
    $backup = [Microsoft.Win32.Registry]::CurrentUser.OpenSubKey("SOFTWARE\Tovra\StartupBackups\$($name -replace '[\\/:*?"<>|]', '_')")
    $list = if ($null -ne $backup) { [string]$backup.GetValue('ScheduledTasks') } else { '' }
    foreach ($full in @($list -split '\|' | Where-Object { $_ })) {
      $cut = $full.LastIndexOf('\')
      $taskPath = $full.Substring(0, $cut + 1); $taskName = $full.Substring($cut + 1)
      $task = $allTasks | Where-Object { $_.TaskPath -ieq $taskPath -and $_.TaskName -ieq $taskName } | Select-Object -First 1
      if ($null -ne $task) { Enable-Task $task "ScheduledTask-restore ${full}: " }
    }
  } catch { $errors.Add("ScheduledTask-backup-read: $($_.Exception.Message)") }
  # Only a task of exactly this name (or this name without ".exe") is taken, never a pattern.
  try {
    $plain = if ($name -match '\.exe$') { $name.Substring(0, $name.Length - 4) } else { $name }
    $match = $allTasks | Where-Object { $_.TaskName -ieq $name -or $_.TaskName -ieq $plain } | Select-Object -First 1
    if ($null -ne $match) { Enable-Task $match "ScheduledTask $($match.TaskName): " }
  } catch { $errors.Add("ScheduledTask-generic: $($_.Exception.Message)") }
} catch { $errors.Add("ScheduledTask: $($_.Exception.Message)") }

if (-not $hasSeparator) {
  try {
    $shortcut = ($name -replace '\.lnk$', '') + '.lnk'
    $from = Join-Path $env:APPDATA "tovra_data\startup_backup\$shortcut"
    if (Test-Path -LiteralPath $from) {
      $to = Join-Path ([Environment]::GetFolderPath('Startup')) $shortcut
      if (Test-Path -LiteralPath $to) { Remove-Item -LiteralPath $to -Force -ErrorAction Stop }
      [System.IO.File]::Move($from, $to)
      $modified.Add("StartupFolder:$shortcut")
    }
  } catch { $errors.Add("StartupFolder: $($_.Exception.Message)") }
}

# ToArray, not @(): PowerShell 7 fails "Argument types do not match" on @() of a List[object]
# made by New-Object.
ConvertTo-Json -Compress -Depth 5 -InputObject ([ordered]@{
  action = 'enable'; name = $name; flag = $flag; run_present = @($runPresent)
  approved_present = @($approvedPresent); restore_results = $restoreResults.ToArray(); modified = @($modified)
  errors = @($errors); found = ($modified.Count -gt 0 -or $restoreResults.Count -gt 0)
})
