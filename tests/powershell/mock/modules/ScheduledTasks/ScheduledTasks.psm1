# The ScheduledTasks module of Windows: tasks from the fixture's "tasks" rows (TaskName, TaskPath,
# State as documented for MSFT_ScheduledTask). Switching a task on or off is logged to
# <TOVRA_PS_LOG>/tasks.txt as "Disable \Path\Name" or "Enable \Path\Name".
function Get-ScheduledTask {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$TaskName, [string]$TaskPath)
  $rows = @(Get-FixtureRows 'tasks' | Where-Object {
      (-not $TaskPath -or $_.TaskPath -eq $TaskPath) -and (-not $TaskName -or $_.TaskName -eq $TaskName) })
  if ($rows.Count -eq 0 -and ($TaskPath -or $TaskName)) {
    Write-Error -Message 'No MSFT_ScheduledTask objects found with property ''TaskPath''' -Category ObjectNotFound
    return
  }
  $rows
}

function Write-TaskChange([string]$Verb, $Task) {
  [System.IO.File]::AppendAllText((Join-Path $env:TOVRA_PS_LOG 'tasks.txt'), "$Verb $($Task.TaskPath)$($Task.TaskName)`n")
}

function Disable-ScheduledTask {
  [CmdletBinding()]
  param([Parameter(ValueFromPipeline = $true)]$InputObject)
  process { Write-TaskChange 'Disable' $InputObject; $InputObject }
}

function Enable-ScheduledTask {
  [CmdletBinding()]
  param([Parameter(ValueFromPipeline = $true)]$InputObject)
  process { Write-TaskChange 'Enable' $InputObject; $InputObject }
}
